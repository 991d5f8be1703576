#include "platform/FileTyping.h"

#include "platform/FileContent.h"
#include "platform/FileService.h"
#include "platform/MimeMagic.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>

#include <sys/stat.h>

namespace qf::platform {

namespace {

// The content of one file as the MIME database asks for it: read only when
// the database opens the device, which it does only where the name matches no
// pattern or several; the bytes are the file's head, read once for every
// reader of the file (FileContent).
class ContentOnDemand final : public QIODevice
{
public:
    explicit ContentOnDemand(FileContent &content) : m_content(content) { }

    // Whether the database asked for the content.
    bool wasAsked() const { return m_asked; }

    // Gives the bytes worked out already (null: the content cannot be read).
    void supply(const QByteArray *bytes)
    {
        m_prepared = true;
        m_readable = bytes != nullptr;
        if (m_readable)
            m_data = *bytes;
    }

    // Reads the content before the database is asked: the database holds a
    // lock shared by every thread while it reads, and a read may wait long
    // on a network file system.
    void prepare()
    {
        if (m_prepared)
            return;
        m_prepared = true;
        const QByteArray *head = m_content.head();
        m_readable = head != nullptr;
        // Only the bytes the database needs to reach its answer.
        if (m_readable)
            m_data = MimeMagic::system().bytesFor(*head);
    }

    bool isSequential() const override { return true; }
    bool open(OpenMode mode) override
    {
        m_asked = true;
        m_at = 0;
        prepare();
        if (!m_readable)
            return false;
        return QIODevice::open(mode);
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = std::min<qint64>(maxSize, m_data.size() - m_at);
        if (n <= 0)
            return 0;
        std::memcpy(data, m_data.constData() + m_at, size_t(n));
        m_at += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    FileContent &m_content;
    QByteArray m_data;
    qint64 m_at = 0;
    bool m_asked = false;
    bool m_prepared = false;
    bool m_readable = false;
};

// The database's type for what is not a regular file, as it names them when
// it looks at a path, from the mode the look-up saw; empty for a regular file.
QString specialFileType(const FileObject &file)
{
    switch (file.mode & S_IFMT) {
    case S_IFCHR:
        return QStringLiteral("inode/chardevice");
    case S_IFBLK:
        return QStringLiteral("inode/blockdevice");
    case S_IFIFO:
        return QStringLiteral("inode/fifo");
    case S_IFSOCK:
        return QStringLiteral("inode/socket");
    case S_IFDIR:
        return QStringLiteral("inode/directory");
    default:
        return {};
    }
}

} // namespace

QString FileTyping::typeOf(const FileObject &file, FileContent &content)
{
    QString name;
    if (!file.isRegular)
        name = specialFileType(file);
    if (name.isEmpty()) {
        name = regularTypeOf(file, content);
        content.throwIfFailed();
    }
    return name;
}

QString FileTyping::description(const QString &type)
{
    for (const auto &[kept, text] : m_recentDescriptions)
        if (kept.constData() == type.constData() && kept.size() == type.size() && !kept.isNull())
            return text;
    auto it = m_descriptionByType.constFind(type);
    if (it == m_descriptionByType.constEnd())
        it = m_descriptionByType.insert(type, m_mimeDb.mimeTypeForName(type).comment());
    m_recentDescriptions[m_nextRecentDescription] = {type, *it};
    m_nextRecentDescription = (m_nextRecentDescription + 1) % m_recentDescriptions.size();
    return *it;
}

void FileTyping::loadGlobs()
{
    m_globs = MimeGlobs::fromSystem();
    m_emptyNameMatchesNothing = m_mimeDb.mimeTypesForFileName(QString()).isEmpty();
    m_globsLoaded = true;
}

// The database opens the content only where the name leaves the type open.
// Then all it sees of the content is the bytes the matcher gives it, which are
// settled by the first rule that matches (or, where none does, by whether the
// content is text): for one name, its answer follows from that, and is kept in
// the name's verdict. Each file's own bytes are still read and matched.
QString FileTyping::weigh(const QString &asName, FileContent &fileContent, NameVerdict *verdict)
{
    enum ContentOutcome { NotKept = -100, Unreadable = -4, Empty = -3, TextNoRule = -2, BinaryNoRule = -1 };
    const QByteArray *head = fileContent.head();
    const MimeMagic &magic = MimeMagic::system();
    MimeMagic::Sample sample;
    int outcome = NotKept;
    if (head == nullptr) {
        outcome = Unreadable;
    } else if (head->isEmpty()) {
        outcome = Empty;
    } else if (magic.isUsable()) {
        sample = magic.sampleOf(*head);
        if (sample.rule < 0)
            outcome = sample.text ? TextNoRule : BinaryNoRule;
        else if (sample.priority > 0)
            outcome = sample.rule;
    } else {
        sample.bytes = *head;
    }
    if (verdict != nullptr && outcome != NotKept) {
        const auto kept = verdict->byContent.constFind(outcome);
        if (kept != verdict->byContent.constEnd())
            return *kept;
    }
    ContentOnDemand content(fileContent);
    content.supply(head == nullptr ? nullptr : head->isEmpty() ? head : &sample.bytes);
    QString type = m_mimeDb.mimeTypeForFileNameAndData(asName, &content).name();
    if (verdict != nullptr && outcome != NotKept)
        verdict->byContent.insert(outcome, type);
    return type;
}

QString FileTyping::weighWithoutPattern(const QString &name, FileContent &content)
{
    if (!m_emptyNameMatchesNothing)
        return weigh(name, content);
    // No pattern matches the name: the content alone decides, and the content
    // rules give the database's answer without asking it (and without waiting
    // for its lock).
    if (const QByteArray *head = content.head()) {
        const QString byContent = MimeMagic::system().typeOfUnnamed(*head);
        if (!byContent.isEmpty())
            return byContent;
    }
    return weigh(QString(), content);
}

// The database asked about a name not seen before; what the name decided goes
// into `verdict`.
QString FileTyping::askByName(const QString &name, FileContent &fileContent, NameVerdict &verdict)
{
    ContentOnDemand content(fileContent);
    const QString type = m_mimeDb.mimeTypeForFileNameAndData(name, &content).name();
    if (!content.wasAsked())
        verdict.type = type;
    else
        verdict.kind = m_mimeDb.mimeTypesForFileName(name).isEmpty() ? NameVerdict::Kind::NoPattern
                                                                     : NameVerdict::Kind::Weighed;
    return type;
}

QString FileTyping::regularTypeOf(const FileObject &file, FileContent &content)
{
    using Kind = NameVerdict::Kind;
    if (!m_globsLoaded)
        loadGlobs();
    const QString &name = file.name;
    // A name without a dot that no pattern beyond "*.ext" can match matches none.
    if (m_globs.isUsable() && !name.contains(u'.') && !m_globs.mayMatchBeyondExtension(name))
        return weighWithoutPattern(name, content);

    // What the name decides is kept, so that the database is asked about a
    // name only once. The key must not change an answer: names that only
    // "*.ext" patterns can match are kept per extension (in its own case:
    // "*.C" and "*.c" differ); every other name ("CMakeLists.txt",
    // "README.Debian", "b.tar.gz", "Makefile") is kept whole.
    const QString extension = m_globs.extensionKey(name);
    QHash<QString, NameVerdict> &cache = extension.isEmpty() ? m_verdictByName : m_verdictByExtension;
    const QString &key = extension.isEmpty() ? name : extension;
    NameVerdict *known = nullptr;
    for (const RecentVerdict &recent : m_recentVerdicts)
        if (recent.cache == &cache && recent.key == key) {
            known = recent.verdict;
            break;
        }
    if (known == nullptr) {
        if (auto it = cache.find(key); it != cache.end()) {
            known = &*it;
            m_recentVerdicts[m_nextRecentVerdict] = {&cache, key, known};
            m_nextRecentVerdict = (m_nextRecentVerdict + 1) % m_recentVerdicts.size();
        }
    }
    if (known != nullptr) {
        switch (known->kind) {
        case Kind::ByName:
            return known->type;
        case Kind::NoPattern:
            return weighWithoutPattern(name, content);
        case Kind::Weighed:
            return weigh(name, content, known);
        }
    }
    NameVerdict verdict;
    const QString type = askByName(name, content, verdict);
    m_recentVerdicts = {};
    if (cache.size() >= 65536)
        cache.clear();
    cache.insert(key, verdict);
    return type;
}

} // namespace qf::platform
