#pragma once

#include <QLatin1StringView>

#include <array>

namespace qf {

// The thirteen properties, in the results table's column order.
enum class Property : int {
    Attributes = 0,
    Name,
    ShortName,
    DateCreated,
    DateLastAccessed,
    DateLastModified,
    Drive,
    ParentFolder,
    Size,
    Path,
    ShortPath,
    Type,
    Version,
    Count
};
inline constexpr int PropertyCount = int(Property::Count);

// Everything the program says about one property, in one place: the window's
// check box and the results column it adds, the batch command's name for it,
// and the statements of the extraction run that handle it.
struct PropertyInfo
{
    Property property;
    // The results column's header and width.
    const char *header;
    int widthTwips;
    // The check box CheckN that ticks it, and that box's caption.
    int checkBox;
    const char *caption;
    // The name `quillfacet-cli --properties` and machine-readable outputs use.
    const char *batchName;
    // While the columns are built: the test of the box; the column is added
    // at +2 and its width set at +4.
    int columnStatement;
    // While a row is filled: the test of the box; the cell is stored at +2
    // and the column cursor advanced at +4 (Size stores at 278, advances at 280).
    int cellStatement;

    QLatin1StringView headerText() const { return QLatin1StringView(header); }
    QLatin1StringView captionText() const { return QLatin1StringView(caption); }
    QLatin1StringView batchNameText() const { return QLatin1StringView(batchName); }
};

inline constexpr std::array<PropertyInfo, PropertyCount> Properties{{
        {Property::Attributes, "Attributes", 2500, 1, "Attributes", "attributes", 118, 212},
        {Property::Name, "Name", 2500, 2, "Name", "name", 124, 218},
        {Property::ShortName, "Short Name", 2500, 3, "Short Name", "short-name", 130, 224},
        {Property::DateCreated, "Date Created", 2000, 4, "Date Created", "created", 136, 230},
        {Property::DateLastAccessed, "Date Last Accessed", 2000, 5, "Date Last Accessed", "accessed", 142, 236},
        {Property::DateLastModified, "Date Last Modified", 2000, 6, "Date Last Modified", "modified", 148, 242},
        {Property::Drive, "Drive", 800, 7, "Drive", "drive", 154, 248},
        {Property::ParentFolder, "Parent Folder", 2000, 8, "Parent Folder", "parent", 160, 254},
        {Property::Size, "Size", 1800, 9, "Size", "size", 166, 260},
        {Property::Path, "Path", 2500, 10, "Path", "path", 172, 282},
        {Property::ShortPath, "Short Path", 2500, 11, "Short Path", "short-path", 178, 288},
        {Property::Type, "Type", 2500, 12, "Type", "type", 184, 294},
        {Property::Version, "Version", 1000, 13, " Version", "version", 190, 300},
}};

constexpr bool catalogueInOrder()
{
    for (int p = 0; p < PropertyCount; ++p) {
        const PropertyInfo &info = Properties[size_t(p)];
        if (int(info.property) != p || info.checkBox != p + 1 || info.columnStatement != 118 + 6 * p)
            return false;
    }
    return true;
}
static_assert(catalogueInOrder(), "the catalogue lists the properties in column order");

constexpr const PropertyInfo &propertyInfo(Property property)
{
    return Properties[size_t(property)];
}

// The first column of every results table: the path as listed.
inline constexpr const char *PathColumnHeader = "Filename";
inline constexpr int PathColumnWidthTwips = 3500;

} // namespace qf
