#pragma once

#include <QByteArray>

#include <cstdint>

// Builds small Windows PE images with a version resource, for the reader's tests.
namespace PeBuilder {

enum class Shape {
    Good,              // a well-formed version resource
    TypeLoopsToRoot,   // the version type entry points back at the root directory
    NameLoopsToItself, // the name directory's entry points at the name directory
    NoVersionResource, // a resource directory without type 16
    BadSignature,      // VS_FIXEDFILEINFO without its signature
};

struct Options
{
    bool pe32Plus = false;
    uint16_t version[4] = {1, 2, 3, 4};
    Shape shape = Shape::Good;
};

QByteArray build(const Options &options);

} // namespace PeBuilder
