#pragma once

class QString;

namespace qf {

// A long operation (an extraction, a folder scan, a list file, a report or a
// workbook) tells whoever started it how far it has got and asks whether to
// go on. The window shows the busy pointer, its progress bar and status line
// and answers events while the operation yields; the batch command shows
// nothing; tests record. Every call has a default that does nothing, so an
// operation nobody watches needs no class of its own.
class Operation
{
public:
    virtual ~Operation() = default;

    // The busy pointer while the operation works.
    virtual void setBusy(bool busy);
    // 0 to 100; reports of 2000 rows or more reach up to 100.05 on their last rows.
    virtual void setProgress(double value);
    virtual void setStatus(const QString &text);
    // Whether a status is shown anywhere: a caller may leave out a status
    // that costs to make (one per file) when it is not.
    virtual bool showsStatus() const;
    // Lets pending window events run. Called often (once per file or row and
    // around every progress step), so implementations return at once unless
    // their time slice (a few milliseconds) has run out.
    virtual void yield();
    // The operation is waiting for work done on other threads: a chance to
    // let window events run as yield does, called at no fixed point (so
    // nothing that counts the operation's steps should count it).
    virtual void wait();
    // True once the user or the program asked the operation to stop: it ends
    // after the file or row at hand.
    virtual bool stopRequested() const;
    // A plain message to the user ("No files added.", "Done.").
    virtual void message(const QString &text);

    // An operation nobody watches.
    static Operation &unwatched();
};

} // namespace qf
