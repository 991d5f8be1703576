#pragma once

#include "extract/Property.h"
#include "platform/FileService.h"

#include <QString>

#include <array>
#include <bitset>
#include <exception>
#include <optional>

namespace qf {

// A set of properties, e.g. those ticked when a file's facts were gathered.
using PropertySet = std::bitset<PropertyCount>;

// Everything the extraction needs to know about one listed file, gathered in
// one look-up: the file object (one statx) and, for the properties asked, the
// facts the file service works out from it (short names, mount point, parent
// folder, type, version). A failure is kept as it was raised, to be raised
// again when the row that needs it is filled, at that row's statement.
struct FileFacts
{
    struct Fact
    {
        bool gathered = false;
        QString text;     // the fact; for Type, the description
        QString typeName; // Type only: the MIME type's name
        std::exception_ptr failure;
    };

    QString path; // as listed
    bool lookedUp = false;
    std::optional<FileObject> file;
    std::exception_ptr lookupFailure;
    std::array<Fact, PropertyCount> facts;

    // Whether the file service works a property out (beyond the file object).
    static bool isServiceFact(Property property);

    // Looks the path up and gathers the facts of the properties in `wanted`.
    // Never throws: failures are kept.
    void gather(FileService &service, const QString &listedPath, PropertySet wanted);
    // Gathers one more property's fact from the same file object, when the
    // look-ahead did not (a box ticked since). Reads of the content check
    // that the file is still the one the look-up saw.
    void complete(FileService &service, Property property);

    // The fact, raising its failure again when it had one.
    const Fact &fact(Property property) const;
};

} // namespace qf
