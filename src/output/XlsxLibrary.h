#pragma once

#include <xlsxwriter.h>

namespace qf {

// The workbook library, loaded when the first workbook is written rather than
// when the program starts: it brings a compression and a cryptography library
// with it, whose loading would otherwise be paid by every start of the batch
// command, most of which never write a workbook.
struct XlsxLibrary
{
    decltype(&::workbook_new_opt) workbookNewOpt = nullptr;
    decltype(&::workbook_add_worksheet) workbookAddWorksheet = nullptr;
    decltype(&::workbook_add_format) workbookAddFormat = nullptr;
    decltype(&::workbook_close) workbookClose = nullptr;
    decltype(&::workbook_set_properties) workbookSetProperties = nullptr;
    decltype(&::format_set_num_format) formatSetNumFormat = nullptr;
    decltype(&::worksheet_write_string) worksheetWriteString = nullptr;
    decltype(&::worksheet_write_number) worksheetWriteNumber = nullptr;
    decltype(&::worksheet_write_datetime) worksheetWriteDatetime = nullptr;
    decltype(&::worksheet_set_column) worksheetSetColumn = nullptr;
    decltype(&::lxw_strerror) strerror = nullptr;
};

// The loaded library; throws qf::Failure (48, "Error in loading DLL", with the
// system's reason) when it cannot be loaded or lacks a function.
const XlsxLibrary &xlsxLibrary();

} // namespace qf
