#pragma once

#include "extract/Property.h"
#include "platform/FileService.h"

#include <QString>

#include <array>
#include <bitset>
#include <exception>
#include <optional>

namespace qf {

namespace platform {
class FileContent;
}

// What a look-up gathers: the facts of a set of properties (e.g. those
// ticked when it was handed over), what the batch command adds from the same
// look-up, and how the path is reached.
struct FactRequest : std::bitset<PropertyCount>
{
    // The batch command's extras: the content's digests, the type's name
    // (beside a Type column, or without one), a link's target.
    bool sha256 = false;
    bool md5 = false;
    bool typeName = false;
    bool linkTarget = false;
    // Whether anything of the file itself is wanted: when nothing is, a file
    // a folder scan has just found is not looked up again.
    bool fileFacts = true;
    // For paths a folder scan found: the length of the leading text that
    // names the folder the scan started from (see FileService::getFile).
    qsizetype scanRootLength = 0;
    // And whether the path was seen as a regular file where it was listed.
    bool listedRegular = false;
    // A file whose attribute value the scan left unjudged: left out
    // (FileFacts::leftOut) when the value is exactly hidden + archive.
    bool leaveOutHidden = false;

    bool wantsDigest() const { return sha256 || md5; }
    // Whether the file is looked up at all: not a file a folder scan has just
    // found and judged, of which nothing is wanted but its path and name.
    bool needsLookUp() const { return fileFacts || scanRootLength == 0 || leaveOutHidden; }
};
// The set of properties a request asks for; the look-ahead hands requests over by this name.
using PropertySet = FactRequest;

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

    QString path;                 // as listed
    qsizetype scanRootLength = 0; // as the request gave it
    bool lookedUp = false;
    // The file is one a folder scan leaves out as hidden: nothing more was
    // gathered, and it gets no row.
    bool leftOut = false;
    std::optional<FileObject> file;
    std::exception_ptr lookupFailure;
    std::array<Fact, PropertyCount> facts;

    // The batch command's extras (FactRequest), each with its failure; a
    // digest of a file whose content is not read (not a regular file, a
    // kernel file) is not made and has no failure.
    struct Digests
    {
        bool made = false;
        QString sha256;
        QString md5;
        std::exception_ptr failure;
    } digests;
    // The digests of the whole content of `file`, read through its one
    // reader; content ending short of the file's size fails them.
    static void digest(Digests &digests, const FileObject &file, platform::FileContent &content, bool sha256, bool md5);
    Fact typeName;   // text: the type's name
    Fact linkTarget; // text: the target's bytes, decoded (platform::decodeFileName)

    // Whether the file service works a property out (beyond the file object).
    static bool isServiceFact(Property property);

    // Looks the path up and gathers the facts of the properties in `wanted`
    // and the extras it asks for, all of the one file the look-up reached.
    // Never throws: failures are kept.
    void gather(FileService &service, const QString &listedPath, const FactRequest &wanted);
    // Gathers one more property's fact from the same file object, when the
    // look-ahead did not (a box ticked since). Reads of the content check
    // that the file is still the one the look-up saw.
    void complete(FileService &service, Property property);

    // The fact, raising its failure again when it had one.
    const Fact &fact(Property property) const;
};

} // namespace qf
