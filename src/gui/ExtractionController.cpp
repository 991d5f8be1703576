/*
 * Connects the window's property check boxes, the select-all box and four unit option buttons to
 * stored settings and to an ExtractionRun. The constructor gives the run the file list, the
 * results table and a RowFailureReporter that gathers each row's failure reports while passing
 * them on; the row listener moves them into the results model. start runs the extraction inside
 * the reporter's and the window operation's scopes, through a RunOperation that rewrites status
 * and closing messages. isTicked and isUnitSelected answer from the widgets, which the restore and
 * click methods keep in step with the stored values.
 */
#include "gui/ExtractionController.h"

#include "base/SettingsStore.h"
#include "gui/FileListModel.h"
#include "gui/ForwardingOperation.h"
#include "gui/MessageBoxReporter.h"
#include "gui/OptionButton.h"
#include "gui/ResultsModel.h"
#include "gui/WindowOperation.h"
#include "gui/WindowTags.h"

#include <QCheckBox>

#include <exception>

namespace qf {

namespace {

// A missing "Option1" selects Bytes; the other units start clear.
const QString OptionDefaults[4] = {QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")};

// Keys are numbered from 1: checkKey(3) gives "Check3".
QString checkKey(int number)
{
    return QStringLiteral("Check%1").arg(number);
}

QString optionKey(int number)
{
    return QStringLiteral("Option%1").arg(number);
}

} // namespace

// The controller itself is passed to the run alongside the file paths, the results table and the
// failure collector.
ExtractionController::ExtractionController(const CheckBoxes &checks, QCheckBox &selectAll, const OptionButtons &options,
                                           FileListModel &files, ResultsModel &results, WindowOperation &operation,
                                           MessageBoxReporter &reporter)
    : m_checks(checks),
      m_selectAll(selectAll),
      m_options(options),
      m_operation(operation),
      m_reporter(reporter),
      m_files(files),
      m_results(results),
      m_rowFailures(reporter),
      m_run(files.paths(), *this, results.table(), m_rowFailures, {Tag::Extract, Tag::ConvertUnit})
{
    // Reports come while a row is made; the row is appended after them.
    m_run.setRowListener([this](qsizetype row, const QString &, const FileObject *) {
        // take empties the collector, so each row receives exactly the reports made while it was
        // built.
        m_results.setRowFailures(row, m_rowFailures.take());
    });
}

void ExtractionController::RowFailureReporter::report(const QString &description, const QString &tag, int line)
{
    m_pending.append(QStringLiteral("%1 (at line %2)").arg(description).arg(line));
    m_next.report(description, tag, line);
}

// Swapping returns the reports in arrival order and leaves the list empty.
QStringList ExtractionController::RowFailureReporter::take()
{
    QStringList failures;
    failures.swap(m_pending);
    return failures;
}

namespace {

// The window's operation as the run sees it. When the run ends after a stop,
// its closing message says how far it got; at the end of a run the status
// line's tool tip counts the rows that failed.
class RunOperation final : public ForwardingOperation
{
public:
    // Holds references only; it lives on start's stack for the duration of one run.
    RunOperation(WindowOperation &window, const ResultsModel &results, const ExtractionRun &run, qsizetype total)
        : ForwardingOperation(window), m_results(results), m_run(run), m_total(total)
    {
    }

    void setStatus(const QString &text) override
    {
        // Once a file is being counted, "Processing: " texts get the current file's number and the
        // file count; before the first file they pass unchanged.
        if (m_run.currentFile() > 0 && text.startsWith(QLatin1String("Processing: ")))
            window().setStatus(countedStatus(text, m_run.currentFile(), m_run.fileCount()));
        else
            window().setStatus(text);
    }
    void message(const QString &text) override
    {
        // Only "Done." is rewritten; every other message passes through.
        if (text != QLatin1String("Done.")) {
            window().message(text);
            return;
        }
        const qsizetype failed = qsizetype(m_results.failedRows().size());
        // An empty tip clears any earlier count; otherwise it reads, e.g., "2 of 10 rows failed:
        // …".
        window().setStatusTip(failed == 0 ? QString()
                                          : QStringLiteral("%1 of %2 rows failed: their first cells show a warning "
                                                           "sign.")
                                                    .arg(failed)
                                                    .arg(m_results.totalRows()));
        // After a stop, "Done." is replaced by how many of the listed files were examined.
        if (window().userStopRequested())
            window().message(stoppedMessage(m_run.filesExamined(), m_total));
        else
            window().message(text);
    }

private:
    const ResultsModel &m_results;
    const ExtractionRun &m_run;
    qsizetype m_total;
};

} // namespace

void ExtractionController::start()
{
    // A start while a run is busy does nothing.
    if (m_run.isBusy())
        return;
    MessageBoxReporter::Operation scope(m_reporter);
    WindowOperation::Run run(m_operation);
    // Emptied before and after the run, so reports not followed by a row reach no row.
    m_rowFailures.take();
    m_operation.setStatusTip(QString());
    RunOperation operation(m_operation, m_results, m_run, m_files.count());
    m_run.start(operation);
    m_rowFailures.take();
}

void ExtractionController::restoreOption(int number)
{
    // number runs from 1 to 4; a missing value takes the default, so Bytes starts selected.
    const QString stored = SettingsStore::read(optionKey(number), OptionDefaults[number - 1]);
    setOptionValue(number, SettingsStore::truthValue(stored));
}

void ExtractionController::restoreCheck(int number)
{
    // A never-stored box starts ticked; any leading number but exactly 1, such as "0" or "2",
    // clears it.
    const QString stored = SettingsStore::read(checkKey(number), QStringLiteral("1"));
    setCheckValue(number, SettingsStore::leadingNumber(stored) == 1);
}

void ExtractionController::checkClicked(int number)
{
    // number is 1-based while m_checks is indexed from 0.
    const bool ticked = m_checks[size_t(number - 1)]->checkState() == Qt::Checked;
    SettingsStore::write(checkKey(number), ticked ? QStringLiteral("1") : QStringLiteral("0"));
}

void ExtractionController::selectAllClicked()
{
    const bool ticked = m_selectAll.checkState() == Qt::Checked;
    // The label names what the next click will do.
    m_selectAll.setText(ticked ? QStringLiteral("Deselect All") : QStringLiteral("Select All"));
    // A box whose state cannot be stored keeps its new state all the same,
    // and so do the boxes after it; with a store that cannot be written every
    // box fails alike, so the first failure alone is passed on, at the end.
    std::exception_ptr firstFailure;
    for (int number = 1; number <= PropertyCount; ++number) {
        try {
            setCheckValue(number, ticked);
        } catch (...) {
            if (!firstFailure)
                firstFailure = std::current_exception();
        }
    }
    if (firstFailure)
        std::rethrow_exception(firstFailure);
}

void ExtractionController::optionClicked(int number)
{
    // The buttons are made exclusive here, then all four states are stored.
    for (int i = 0; i < 4; ++i)
        m_options[size_t(i)]->setChecked(i == number - 1);
    storeOptions();
}

void ExtractionController::storeOptions()
{
    // All four are written each time, so the stored set matches the buttons.
    for (int number = 1; number <= 4; ++number)
        SettingsStore::write(optionKey(number), m_options[size_t(number - 1)]->isChecked() ? QStringLiteral("True")
                                                                                           : QStringLiteral("False"));
}

void ExtractionController::setCheckValue(int number, bool ticked)
{
    QCheckBox *box = m_checks[size_t(number - 1)];
    const Qt::CheckState state = ticked ? Qt::Checked : Qt::Unchecked;
    // An unchanged box writes nothing; a changed one is stored through checkClicked and keeps its
    // new state even when that write throws.
    if (box->checkState() == state)
        return;
    box->setCheckState(state);
    checkClicked(number);
}

void ExtractionController::setOptionValue(int number, bool selected)
{
    OptionButton *option = m_options[size_t(number - 1)];
    // Clearing only unchecks without storing; selecting clears the others and stores, unless
    // already selected.
    if (!selected) {
        option->setChecked(false);
        return;
    }
    if (option->isChecked())
        return;
    for (OptionButton *other : m_options)
        other->setChecked(other == option);
    storeOptions();
}

bool ExtractionController::isTicked(Property property) const
{
    // While the window is closing every property reads as unticked.
    if (m_operation.isClosing())
        return false;
    return m_checks[size_t(property)]->checkState() == Qt::Checked;
}

bool ExtractionController::isUnitSelected(int unitCode) const
{
    // unitCode is 0-based; anything outside 0–3 is false.
    return unitCode >= 0 && unitCode < 4 && m_options[size_t(unitCode)]->isChecked();
}

} // namespace qf
