#pragma once

#include "base/ErrorReport.h"
#include "extract/ExtractionRun.h"

#include <QStringList>

#include <array>

class QCheckBox;

namespace qf {

class FileListModel;
class MessageBoxReporter;
class OptionButton;
class ResultsModel;
class WindowOperation;

// The extraction's side of the main window: the property check boxes
// (Check1 .. Check13) with "Select All" (Check111), the size-unit option
// buttons (Option1 .. Option4), each choice stored the moment it changes,
// and "Start Extracting". The run reads the boxes and buttons anew for every
// file; once the window is closing no box counts as ticked, so the rest of a
// run only has to end.
class ExtractionController final : public ExtractionChoices
{
public:
    using CheckBoxes = std::array<QCheckBox *, PropertyCount>;
    using OptionButtons = std::array<OptionButton *, 4>;

    ExtractionController(const CheckBoxes &checks, QCheckBox &selectAll, const OptionButtons &options,
                         FileListModel &files, ResultsModel &results, WindowOperation &operation,
                         MessageBoxReporter &reporter);

    // "Start Extracting". Returns at once while a run is under way. A run
    // the user stops ends with "Stopped after N of M files." instead of
    // "Done."; a run with failed rows names their number in the status
    // line's tool tip.
    void start();
    bool isRunning() const { return m_run.isBusy(); }

    // Start-up: each box and button takes its stored state. One that changes
    // thereby runs its click handling and so writes the state back; a stored
    // unit that is no truth value throws and leaves its button as it was.
    void restoreOption(int number);
    void restoreCheck(int number);

    // The clicks, numbered as the controls. A box stores its own state; a
    // unit button becomes the only one selected and all four are stored.
    // "Select All" sets every box, each storing its state; when storing
    // fails it still sets them all and then throws the first failure.
    void checkClicked(int number);
    void selectAllClicked();
    void optionClicked(int number);

    bool isTicked(Property property) const override;
    bool isUnitSelected(int unitCode) const override;

private:
    // Passes every report of the run on to the window's reporter and keeps
    // it for the row being made, so the row can show what failed.
    class RowFailureReporter final : public Reporter
    {
    public:
        explicit RowFailureReporter(Reporter &next) : m_next(next) { }
        void report(const QString &description, const QString &tag, int line) override;
        QStringList take();

    private:
        Reporter &m_next;
        QStringList m_pending;
    };

    // A change made by the program runs the box's or button's click handling,
    // as a click would, exactly when the value changes.
    void setCheckValue(int number, bool ticked);
    void setOptionValue(int number, bool selected);
    void storeOptions();

    CheckBoxes m_checks;
    QCheckBox &m_selectAll;
    OptionButtons m_options;
    WindowOperation &m_operation;
    MessageBoxReporter &m_reporter;
    FileListModel &m_files;
    ResultsModel &m_results;
    RowFailureReporter m_rowFailures;
    ExtractionRun m_run;
};

} // namespace qf
