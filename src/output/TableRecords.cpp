/*
 * Turns each results-table row into a flat record: tableColumns gives the keys and value kinds,
 * and tableRecord gives the values in the same order. Both skip column 0, which becomes the "file"
 * path, and send each property column through appendColumns or appendValues. The switches in those
 * two functions must match case for case, so every key lines up with its value. Attributes and
 * type each add a second key and value; without raw values, every property is its cell text.
 */
#include "output/TableRecords.h"

#include "extract/ResultsTable.h"
#include "platform/FileService.h"

namespace qf::records {

void appendColumns(Property property, bool raw, QList<RecordColumn> &columns)
{
    const QString key = propertyInfo(property).batchNameText();
    if (!raw) {
        columns.append({key, RecordValue::Text});
        return;
    }
    // Each case must append as many columns as the same case in appendValues appends values, or
    // every later value shifts under the wrong key.
    switch (property) {
    case Property::Size:
        columns.append({key, RecordValue::Size});
        break;
    case Property::DateCreated:
    case Property::DateLastAccessed:
    case Property::DateLastModified:
        columns.append({key, RecordValue::Time});
        break;
    case Property::Attributes:
        columns.append({key, RecordValue::Words});
        columns.append({u"attributes_bits"_qs, RecordValue::Integer});
        break;
    case Property::Type:
        columns.append({key, RecordValue::Text});
        columns.append({u"type_description"_qs, RecordValue::Text});
        break;
    default:
        columns.append({key, RecordValue::Text});
        break;
    }
}

void appendValues(Property p, const ResultsTable &table, qsizetype row, int column, const RawValues &rawValues,
                  bool raw, QList<RecordValue> &values)
{
    // The cell's text; a row whose file could not be looked up has no value,
    // not an empty text.
    auto textValue = [&] {
        // Column 0 holds the path and -1 means no cell, so both give empty text, as does a cell
        // past the row's cell count.
        QString text = column > 0 && column < table.cellCount(row) ? table.cell(row, column) : QString();
        return rawValues.failed && text.isEmpty() ? RecordValue() : RecordValue::ofText(std::move(text));
    };
    if (!raw) {
        values.append(textValue());
        return;
    }
    // When the property is not shown, null values are still appended, two for attributes and type,
    // so the record keeps its width.
    const bool shown = rawValues.shows(p);
    switch (p) {
    case Property::Size:
        values.append(shown ? RecordValue::ofSize(rawValues.size) : RecordValue());
        break;
    case Property::DateCreated:
    case Property::DateLastAccessed:
    case Property::DateLastModified:
        values.append(shown ? RecordValue::ofTime(*rawValues.time(p)) : RecordValue());
        break;
    case Property::Attributes:
        values.append(shown ? RecordValue::ofWords(attributeWords(rawValues.attributes)) : RecordValue());
        values.append(shown ? RecordValue::ofInteger(rawValues.attributes) : RecordValue());
        break;
    case Property::Type: {
        values.append(shown ? RecordValue::ofText(rawValues.mimeType) : RecordValue());
        values.append(shown ? RecordValue::ofText(rawValues.typeDescription) : RecordValue());
        break;
    }
    default:
        values.append(textValue());
        break;
    }
}

QStringList attributeWords(uint32_t attributes)
{
    // The index is the bit position, and only bits 0 to 7 are read; for example, 0x11 sets bits 0
    // and 4, giving "readonly" then "directory". Higher bits appear only in "attributes_bits".
    static const char *const words[] = {"readonly",  "hidden",  "system", "volume",
                                        "directory", "archive", "alias",  "compressed"};
    QStringList list;
    for (unsigned bit = 0; bit < 8; ++bit)
        if (attributes & (1u << bit))
            list.append(QLatin1String(words[bit]));
    return list;
}

QList<RecordColumn> tableColumns(const ResultsTable &table, bool raw)
{
    // Column 0 is keyed "file" whatever its header says.
    QList<RecordColumn> columns{{QLatin1String(FileKey), RecordValue::Text}};
    for (int c = 1; c < table.columnCount(); ++c) {
        if (const std::optional<Property> p = table.columnProperty(c))
            appendColumns(*p, raw, columns);
        else
            columns.append({table.header(c), RecordValue::Text});
    }
    return columns;
}

QList<RecordValue> tableRecord(const ResultsTable &table, qsizetype row, bool raw)
{
    const RawValues rawValues = table.rawValues(row);
    QList<RecordValue> values;
    values.reserve(2 * table.columnCount()); // attributes and type take two each
    // The first value is table.path(row) rather than cell 0's text, to match the "file" key.
    values.append(RecordValue::ofText(table.path(row)));
    for (int c = 1; c < table.columnCount(); ++c) {
        if (const std::optional<Property> p = table.columnProperty(c))
            appendValues(*p, table, row, c, rawValues, raw, values);
        else
            values.append(RecordValue::ofText(c < table.cellCount(row) ? table.cell(row, c) : QString()));
    }
    return values;
}

} // namespace qf::records
