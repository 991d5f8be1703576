#include "extract/FileFacts.h"

#include "platform/FileContent.h"

#include <new>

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
            if (!facts.file)
                fact.text = FileService::fileVersion(facts.path);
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

void FileFacts::gather(FileService &service, const QString &listedPath, PropertySet wanted)
{
    path = listedPath;
    lookedUp = true;
    file.reset();
    lookupFailure = nullptr;
    facts = {};
    try {
        file = service.getFile(path);
    } catch (...) {
        lookupFailure = std::current_exception();
    }
    try {
        std::optional<platform::FileContent> content;
        if (file)
            content.emplace(*file, service.entryOf(*file));
        for (int p = 0; p < PropertyCount; ++p)
            if (wanted.test(size_t(p)) && isServiceFact(Property(p)))
                work(service, *this, Property(p), content ? &*content : nullptr);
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
