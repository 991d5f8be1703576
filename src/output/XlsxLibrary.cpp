/*
 * Loads the workbook library at run time and resolves each function the writer calls into an
 * XlsxLibrary table of pointers. load() runs once, on the first call of xlsxLibrary(), and its
 * outcome is kept in a function-local static for the life of the process. That outcome is either
 * the table or an error text. Every later call returns the same table or throws the same failure
 * again.
 */
#include "output/XlsxLibrary.h"

#include "base/Failure.h"

#include <QString>

#include <mutex>

#include <dlfcn.h>

#ifndef QUILLFACET_XLSXWRITER_SONAME
// The library name can be set at build time; this default applies only when the build defines
// none.
#define QUILLFACET_XLSXWRITER_SONAME "libxlsxwriter.so.4"
#endif

namespace qf {

namespace {

constexpr int ErrorLoadingLibrary = 48;

struct Loaded
{
    XlsxLibrary library;
    QString error; // empty when loaded
};

Loaded load()
{
    Loaded loaded;
    // Never unloaded: the functions stay valid for the life of the process.
    void *handle = ::dlopen(QUILLFACET_XLSXWRITER_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char *reason = ::dlerror();
        loaded.error = QString::fromLocal8Bit(reason != nullptr ? reason : QUILLFACET_XLSXWRITER_SONAME);
        return loaded;
    }
    XlsxLibrary &l = loaded.library;
    bool complete = true;
    // Casts each symbol to the pointer's own type. Every function is still resolved after a miss,
    // but only the first missing name goes into the error text.
    auto resolve = [&](auto &function, const char *name) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(handle, name));
        if (function == nullptr && complete) {
            complete = false;
            loaded.error = QStringLiteral("%1: no function %2")
                                   .arg(QLatin1StringView(QUILLFACET_XLSXWRITER_SONAME), QLatin1StringView(name));
        }
    };
    resolve(l.workbookNewOpt, "workbook_new_opt");
    resolve(l.workbookAddWorksheet, "workbook_add_worksheet");
    resolve(l.workbookAddFormat, "workbook_add_format");
    resolve(l.workbookClose, "workbook_close");
    resolve(l.workbookSetProperties, "workbook_set_properties");
    resolve(l.formatSetNumFormat, "format_set_num_format");
    resolve(l.worksheetWriteString, "worksheet_write_string");
    resolve(l.worksheetWriteNumber, "worksheet_write_number");
    resolve(l.worksheetWriteDatetime, "worksheet_write_datetime");
    resolve(l.worksheetSetColumn, "worksheet_set_column");
    resolve(l.strerror, "lxw_strerror");
    return loaded;
}

} // namespace

const XlsxLibrary &xlsxLibrary()
{
    // Initialised once, with the thread safety C++ gives function-local statics, so a failed load
    // is never retried: each later call throws the same text again.
    static const Loaded loaded = load();
    if (!loaded.error.isEmpty())
        throw Failure(ErrorLoadingLibrary, QStringLiteral("Error in loading DLL: ") + loaded.error);
    return loaded.library;
}

} // namespace qf
