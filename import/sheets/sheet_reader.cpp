#include "import/sheets/sheet_reader.h"

#include "common/atomic_file.h"

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

#include <minizip/unzip.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>

namespace qv {

namespace {

/// Largest part of a workbook that is unpacked; a sheet of MaxTableCells cells stays far below.
constexpr std::uint64_t MaxPartBytes = std::uint64_t(256) << 20;
/// Largest row and column numbers of a worksheet.
constexpr long long MaxSheetRows = 1'048'576, MaxSheetColumns = 16'384;

std::string fileNameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

TableLoad refusal(const std::string& path, const std::string& reason) {
    TableLoad load;
    load.error = importRefusal(fileNameOf(path), reason);
    return load;
}

/// The zip of an ".xlsx" workbook, closed on every way out.
class Zip {
public:
    explicit Zip(const std::string& path) : zip_(unzOpen64(path.c_str())) {}
    ~Zip() {
        if (zip_) unzClose(zip_);
    }
    Zip(const Zip&) = delete;
    Zip& operator=(const Zip&) = delete;
    bool open() const { return zip_ != nullptr; }

    /// The unpacked part `name`; false with `error` when it is missing, too large or damaged.
    bool part(const std::string& name, QByteArray& out, std::string& error) {
        out.clear();
        if (unzLocateFile(zip_, name.c_str(), 2) != UNZ_OK) {
            error = "it has no part " + name;
            return false;
        }
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(zip_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
            info.uncompressed_size > MaxPartBytes) {
            error = "its part " + name + " is damaged or larger than " + std::to_string(MaxPartBytes >> 20) + " MB";
            return false;
        }
        if (unzOpenCurrentFile(zip_) != UNZ_OK) {
            error = "its part " + name + " cannot be unpacked";
            return false;
        }
        char buffer[1 << 16];
        bool ok = true;
        for (;;) {
            const int n = unzReadCurrentFile(zip_, buffer, sizeof buffer);
            if (n < 0 || static_cast<std::uint64_t>(out.size()) + static_cast<std::uint64_t>(std::max(n, 0)) > MaxPartBytes) {
                ok = false;
                break;
            }
            if (n == 0) break;
            out.append(buffer, n);
        }
        // Closing checks the part's checksum.
        if (unzCloseCurrentFile(zip_) != UNZ_OK) ok = false;
        if (!ok) error = "its part " + name + " is damaged";
        return ok;
    }

private:
    unzFile zip_;
};

/// The value of attribute `local` whatever its namespace prefix ("r:id" and "id" alike).
QString attribute(const QXmlStreamReader& xml, QLatin1StringView local) {
    for (const QXmlStreamAttribute& a : xml.attributes())
        if (a.name() == local) return a.value().toString();
    return {};
}

std::string xmlError(const std::string& part, const QXmlStreamReader& xml) {
    return "its part " + part + " is no well-formed XML (" + xml.errorString().toStdString() + ")";
}

/// The relation id of the workbook's first sheet.
bool firstSheetRelation(const QByteArray& workbook, QString& id, std::string& error) {
    QXmlStreamReader xml(workbook);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1StringView("sheet")) {
            id = attribute(xml, QLatin1StringView("id"));
            return true;
        }
    }
    error = xml.hasError() ? xmlError("xl/workbook.xml", xml) : "its workbook names no sheet";
    return false;
}

/// The part of relation `id`, as a path in the zip.
bool relationTarget(const QByteArray& rels, const QString& id, std::string& target, std::string& error) {
    QXmlStreamReader xml(rels);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1StringView("Relationship") &&
            attribute(xml, QLatin1StringView("Id")) == id) {
            QString t = attribute(xml, QLatin1StringView("Target"));
            // Targets are relative to the workbook's folder, or absolute in the package.
            t = t.startsWith('/') ? t.mid(1) : "xl/" + t;
            while (t.contains("/../")) {
                const qsizetype up = t.indexOf("/../");
                const qsizetype parent = t.lastIndexOf('/', up - 1);
                t.remove(parent + 1, up + 4 - (parent + 1));
            }
            target = t.toStdString();
            return true;
        }
    }
    error = xml.hasError() ? xmlError("xl/_rels/workbook.xml.rels", xml) : "its relations name no part for the first sheet";
    return false;
}

/// The shared strings: every <si>'s text runs joined (phonetic runs left out).
bool sharedStrings(const QByteArray& part, std::vector<std::string>& out, std::string& error) {
    QXmlStreamReader xml(part);
    int phonetic = 0;
    bool inItem = false;
    std::string text;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == QLatin1StringView("si")) inItem = true, text.clear();
            if (xml.name() == QLatin1StringView("rPh")) ++phonetic;
            if (inItem && phonetic == 0 && xml.name() == QLatin1StringView("t"))
                text += xml.readElementText(QXmlStreamReader::IncludeChildElements).toStdString();
        } else if (xml.isEndElement()) {
            if (xml.name() == QLatin1StringView("rPh")) --phonetic;
            if (xml.name() == QLatin1StringView("si")) {
                out.push_back(text);
                inItem = false;
            }
        }
    }
    if (xml.hasError()) {
        error = xmlError("xl/sharedStrings.xml", xml);
        return false;
    }
    return true;
}

/// "AB12": column 27 (from 0) and row 11 (from 0); false when it is no cell reference.
bool cellReference(const QString& ref, long long& column, long long& row) {
    qsizetype k = 0;
    column = 0;
    while (k < ref.size() && ref[k].isLetter()) {
        column = column * 26 + (ref[k].toUpper().unicode() - 'A' + 1);
        if (column > MaxSheetColumns) return false;
        ++k;
    }
    if (k == 0 || k == ref.size()) return false;
    bool ok = false;
    row = ref.mid(k).toLongLong(&ok);
    --column;
    --row;
    return ok && row >= 0 && row < MaxSheetRows;
}

/// Puts `text` at (row, column) of the table, growing it; false when the table would hold more
/// than MaxTableCells cells.
bool place(TextTable& table, std::size_t& cells, long long row, long long column, std::string text) {
    if (row >= static_cast<long long>(MaxTableCells)) return false;
    if (table.size() <= static_cast<std::size_t>(row)) table.resize(static_cast<std::size_t>(row) + 1);
    auto& r = table[static_cast<std::size_t>(row)];
    if (r.size() <= static_cast<std::size_t>(column)) {
        cells += static_cast<std::size_t>(column) + 1 - r.size();
        if (cells + table.size() > MaxTableCells) return false;
        r.resize(static_cast<std::size_t>(column) + 1);
    }
    r[static_cast<std::size_t>(column)] = std::move(text);
    return true;
}

} // namespace

TableLoad ReadXlsxTable(const std::string& path) {
    Zip zip(path);
    if (!zip.open()) return refusal(path, "it is no readable .xlsx workbook (its zip directory is damaged)");
    QByteArray workbook, rels, strings, sheet;
    std::string error, target;
    QString id;
    if (!zip.part("xl/workbook.xml", workbook, error) || !firstSheetRelation(workbook, id, error) ||
        !zip.part("xl/_rels/workbook.xml.rels", rels, error) || !relationTarget(rels, id, target, error) ||
        !zip.part(target, sheet, error))
        return refusal(path, error);
    std::vector<std::string> shared;
    std::string stringsError;
    // A workbook of numbers only may have no shared strings.
    if (zip.part("xl/sharedStrings.xml", strings, stringsError) && !sharedStrings(strings, shared, error))
        return refusal(path, error);

    TableLoad load;
    std::size_t cells = 0;
    QXmlStreamReader xml(sheet);
    long long row = -1, column = -1;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) continue;
        if (xml.name() == QLatin1StringView("row")) {
            bool ok = false;
            const long long r = attribute(xml, QLatin1StringView("r")).toLongLong(&ok);
            row = ok ? r - 1 : row + 1;
            column = -1;
            if (row < 0 || row >= MaxSheetRows) return refusal(path, "its sheet names row " + std::to_string(row + 1));
            continue;
        }
        if (xml.name() != QLatin1StringView("c")) continue;
        const QString ref = attribute(xml, QLatin1StringView("r"));
        long long refRow = row;
        if (ref.isEmpty()) {
            ++column;
        } else if (!cellReference(ref, column, refRow)) {
            return refusal(path, "its sheet holds the cell reference \"" + ref.toStdString() + "\"");
        }
        if (refRow < 0) refRow = 0;
        const QString type = attribute(xml, QLatin1StringView("t"));
        std::string text;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isEndElement() && xml.name() == QLatin1StringView("c")) break;
            if (!xml.isStartElement()) continue;
            if (xml.name() == QLatin1StringView("v")) {
                const QString v = xml.readElementText();
                if (type == "s") {
                    bool ok = false;
                    const qulonglong k = v.toULongLong(&ok);
                    if (!ok || k >= shared.size())
                        return refusal(path, "its sheet names shared text " + v.toStdString() + ", which it does not hold");
                    text = shared[static_cast<std::size_t>(k)];
                } else if (type != "e") {
                    text = v.toStdString();
                }
            } else if (xml.name() == QLatin1StringView("t") && type == "inlineStr") {
                text += xml.readElementText(QXmlStreamReader::IncludeChildElements).toStdString();
            }
        }
        if (!place(load.table, cells, refRow, column, std::move(text))) {
            load.table.clear();
            load.error = tableTooLarge(fileNameOf(path));
            return load;
        }
    }
    if (xml.hasError()) return refusal(path, xmlError(target, xml));
    if (load.table.empty()) return refusal(path, "its first sheet is empty");
    return load;
}

TableLoad LoadTableFile(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char ch) { return std::tolower(ch); });
    // A named pipe would hold the workbook reader or the .xls reader's child in their open.
    if (std::string why = fileReadRefusal(path, MaxImportFileBytes); !why.empty()) return refusal(path, why);
    if (extension == ".xlsx") return ReadXlsxTable(path);
    if (extension == ".xls") return ReadXlsTable(path);
    std::vector<std::uint8_t> bytes;
    if (std::string why = readBoundedFile(path, bytes, MaxImportFileBytes); !why.empty()) return refusal(path, why);
    return extension == ".csv" ? LoadDelimitedTable(bytes, path) : LoadTextTable(bytes, path);
}

} // namespace qv
