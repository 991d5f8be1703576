#include "extract/FileFacts.h"

#include "base/Failure.h"
#include "platform/FileContent.h"
#include "platform/FileNames.h"

#include <QCryptographicHash>

#include <memory>
#include <new>
#include <optional>

namespace qf {

bool FileFacts::isServiceFact(Property property)
{
    switch (property) {
    case Property::ShortName:
    case Property::Drive:
    case Property::ParentFolder:
    case Property::ShortPath:
    case Property::Type:
    case Property::Version:
        return true;
    default:
        return false;
    }
}

namespace {

// Works one fact out. The content reader is shared by the facts of one file,
// so that its first bytes are read once for the type and the version.
void work(FileService &service, FileFacts &facts, Property property, platform::FileContent *content)
{
    FileFacts::Fact &fact = facts.facts[size_t(property)];
    fact = {};
    fact.gathered = true;
    try {
        // Only the version is asked of a path whose look-up failed: a missing
        // file still gets its (empty) cell, without a report.
        if (property == Property::Version) {
            // A path a scan found is never asked for again by its text,
            // which could lead through a link its look-up refused.
            if (!facts.file && facts.scanRootLength == 0)
                fact.text = FileService::fileVersion(facts.path);
            else if (!facts.file)
                return;
            else if (content != nullptr)
                fact.text = FileService::fileVersion(*facts.file, *content);
            else
                fact.text = FileService::fileVersion(*facts.file);
            return;
        }
        if (!facts.file)
            return; // the row raises "Object required" itself
        const FileObject &file = *facts.file;
        switch (property) {
        case Property::ShortName:
            fact.text = service.shortName(file);
            break;
        case Property::Drive:
            fact.text = service.drive(file);
            break;
        case Property::ParentFolder:
            fact.text = service.parentFolder(file);
            break;
        case Property::ShortPath:
            fact.text = service.shortPath(file);
            break;
        case Property::Type: {
            FileType type = content != nullptr ? service.type(file, *content) : service.type(file);
            fact.text = std::move(type.description);
            fact.typeName = std::move(type.name);
            break;
        }
        default:
            break;
        }
    } catch (...) {
        fact.failure = std::current_exception();
    }
}

} // namespace

// The digests of the whole content, read in blocks through the file's one
// reader: the bytes of the inode the look-up reached, whatever its name
// means by now. A read that fails is the digests' failure.
void FileFacts::digest(Digests &digests, const FileObject &file, platform::FileContent &content, bool sha256, bool md5)
{
    try {
        if (!file.isRegular)
            return;
        std::optional<QCryptographicHash> shaHash;
        std::optional<QCryptographicHash> md5Hash;
        if (sha256)
            shaHash.emplace(QCryptographicHash::Sha256);
        if (md5)
            md5Hash.emplace(QCryptographicHash::Md5);
        if (file.size > 0 && !content.isReadable()) {
            // Kernel files are never read: they have no digest.
            if (content.openError() == 0)
                return;
            throw Failure::fromErrno(content.openError());
        }
        // Blocks of 256 KiB: the file is never held whole.
        constexpr qsizetype BlockSize = 256 * 1024;
        const std::unique_ptr<char[]> block(new char[BlockSize]);
        uint64_t offset = 0;
        while (file.size > 0) {
            const platform::ReadResult got = content.read(offset, block.get(), BlockSize);
            if (got.error != 0)
                throw Failure::fromErrno(got.error);
            if (got.bytes <= 0)
                break;
            const QByteArrayView bytes(block.get(), got.bytes);
            if (shaHash)
                shaHash->addData(bytes);
            if (md5Hash)
                md5Hash->addData(bytes);
            offset += uint64_t(got.bytes);
        }
        // Content that ends short of the size the look-up saw is not the
        // content of the row: no digest is made of part of it.
        if (offset < file.size)
            throw Failure(FailureCode::InputPastEndOfFile, QStringLiteral("Input past end of file"));
        if (shaHash)
            digests.sha256 = QString::fromLatin1(shaHash->result().toHex());
        if (md5Hash)
            digests.md5 = QString::fromLatin1(md5Hash->result().toHex());
        digests.made = true;
    } catch (...) {
        digests.failure = std::current_exception();
    }
}

void FileFacts::gather(FileService &service, const QString &listedPath, const FactRequest &wanted)
{
    if (lookedUp) {
        // Facts of another file: gone (new ones, as in a look-ahead's batch,
        // hold none yet).
        file.reset();
        lookupFailure = nullptr;
        // Only what holds something is let go: most rows gather few facts.
        const auto forget = [](Fact &fact) {
            if (fact.gathered || fact.failure || !fact.text.isNull() || !fact.typeName.isNull())
                fact = {};
        };
        for (Fact &fact : facts)
            forget(fact);
        forget(typeName);
        forget(linkTarget);
        if (digests.made || digests.failure || !digests.sha256.isNull() || !digests.md5.isNull())
            digests = {};
    }
    path = listedPath;
    scanRootLength = wanted.scanRootLength;
    lookedUp = true;
    leftOut = false;
    try {
        file = wanted.needsLookUp() ? service.getFile(path, wanted.scanRootLength, wanted.listedRegular)
                                    : service.foundFile(path, wanted.scanRootLength);
    } catch (...) {
        lookupFailure = std::current_exception();
    }
    if (wanted.leaveOutHidden && file && file->attributes == Attr::HiddenArchiveFile) {
        leftOut = true;
        return;
    }
    try {
        std::optional<platform::FileContent> content;
        if (file)
            content.emplace(*file, service.entryOf(*file));
        for (int p = 0; p < PropertyCount; ++p)
            if (wanted.test(size_t(p)) && isServiceFact(Property(p)))
                work(service, *this, Property(p), content ? &*content : nullptr);
        if (!file)
            return;
        if (wanted.typeName) {
            const Fact &type = facts[size_t(Property::Type)];
            if (!type.gathered)
                work(service, *this, Property::Type, &*content);
            typeName = facts[size_t(Property::Type)];
            typeName.text = typeName.typeName;
            if (!wanted.test(size_t(Property::Type)))
                facts[size_t(Property::Type)] = {};
        }
        if (wanted.wantsDigest())
            digest(digests, *file, *content, wanted.sha256, wanted.md5);
        if (wanted.linkTarget && file->isSymlink) {
            linkTarget.gathered = true;
            try {
                linkTarget.text = platform::decodeFileName(service.linkTargetOf(*file));
            } catch (...) {
                linkTarget.failure = std::current_exception();
            }
        }
    } catch (...) {
        // Only memory running out gets here: the row fails as a whole.
        file.reset();
        lookupFailure = std::current_exception();
    }
}

void FileFacts::complete(FileService &service, Property property)
{
    if (!facts[size_t(property)].gathered)
        work(service, *this, property, nullptr);
}

const FileFacts::Fact &FileFacts::fact(Property property) const
{
    const Fact &f = facts[size_t(property)];
    if (f.failure)
        std::rethrow_exception(f.failure);
    return f;
}

} // namespace qf
