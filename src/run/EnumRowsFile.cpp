/*
 * Turns the enumerated table into compact JSON and back, for EnumRowStore to write and load.
 * encode() nests each row's two states as objects of their own; decode() checks size, JSON, kind
 * and version before it reads rows through readRow(), readState() and readText(). A missing row
 * field falls back to its default, but one of the wrong type refuses the whole text. Nothing is
 * kept between calls, so encode() can run on the store's writer thread. Links come back unchecked:
 * EnumRowStore::load() tests them.
 */
#include "run/EnumRowsFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace EnumRowsFile {

namespace {

const QString kKind = QStringLiteral("korvel-enum-rows");
// decode() accepts this number alone, so raising it makes load() set aside the files already
// written.
constexpr int kVersion = 1;

QJsonObject stateObject(const StateText& state)
{
    QJsonObject object;
    object.insert(QStringLiteral("text"), state.text);
    // HexArgb keeps the alpha: opaque red becomes "#ffff0000". An invalid colour becomes an empty
    // text, which readState() takes as no colour set.
    object.insert(QStringLiteral("colour"), state.colour.isValid() ? state.colour.name(QColor::HexArgb) : QString());
    object.insert(QStringLiteral("bold"), state.bold);
    object.insert(QStringLiteral("toolTip"), state.toolTip);
    return object;
}

// Reads `key` of `object` into `text`; false when it is there but no string. A missing key is an
// empty text, so that a later version may leave out what is empty.
bool readText(const QJsonObject& object, const QString& key, QString& text)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined())
        return true;
    if (!value.isString())
        return false;
    text = value.toString();
    return true;
}

// Follows readText(): a missing state is accepted and leaves `state` as it was. On false `state`
// may be half filled, so the caller has to drop the row, as readRow() does.
bool readState(const QJsonObject& object, const QString& key, StateText& state)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined())
        return true;
    if (!value.isObject())
        return false;
    const QJsonObject stateObject = value.toObject();
    QString colour;
    if (!readText(stateObject, QStringLiteral("text"), state.text)
        || !readText(stateObject, QStringLiteral("colour"), colour)
        || !readText(stateObject, QStringLiteral("toolTip"), state.toolTip))
        return false;
    const QJsonValue bold = stateObject.value(QStringLiteral("bold"));
    if (!bold.isUndefined() && !bold.isBool())
        return false;
    // A missing "bold" gives false here; a number such as 1 was already refused above.
    state.bold = bold.toBool();
    if (!colour.isEmpty()) {
        // Takes colour names such as "red" as well as the "#AARRGGBB" that stateObject() writes;
        // other text gives an invalid colour and refuses the row.
        state.colour = QColor::fromString(colour);
        if (!state.colour.isValid())
            return false;
    }
    return true;
}

std::optional<ProductRow> readRow(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    ProductRow row;
    if (!readText(object, QStringLiteral("title"), row.title)
        || !readText(object, QStringLiteral("orderPrice"), row.orderPrice)
        || !readText(object, QStringLiteral("remaining"), row.remaining)
        || !readText(object, QStringLiteral("grabPrice"), row.grabPrice)
        || !readState(object, QStringLiteral("applyState"), row.applyState)
        || !readState(object, QStringLiteral("productState"), row.productState)
        || !readText(object, QStringLiteral("link"), row.link)
        || !readText(object, QStringLiteral("imageLink"), row.imageLink))
        return std::nullopt;
    // A row without "checked" comes back unticked, so a missing tick never adds it to a run.
    const QJsonValue checked = object.value(QStringLiteral("checked"));
    if (!checked.isUndefined() && !checked.isBool())
        return std::nullopt;
    row.checked = checked.toBool();
    return row;
}

} // namespace

// The same contents give the same bytes, since QJsonObject keeps its keys sorted; EnumRowStore
// relies on this to skip writes that would change nothing.
QByteArray encode(const Contents& contents)
{
    QJsonArray rows;
    for (const ProductRow& row : contents.rows) {
        QJsonObject object;
        object.insert(QStringLiteral("title"), row.title);
        object.insert(QStringLiteral("orderPrice"), row.orderPrice);
        object.insert(QStringLiteral("remaining"), row.remaining);
        object.insert(QStringLiteral("grabPrice"), row.grabPrice);
        object.insert(QStringLiteral("applyState"), stateObject(row.applyState));
        object.insert(QStringLiteral("productState"), stateObject(row.productState));
        object.insert(QStringLiteral("link"), row.link);
        object.insert(QStringLiteral("imageLink"), row.imageLink);
        object.insert(QStringLiteral("checked"), row.checked);
        rows.append(object);
    }
    QJsonObject file;
    file.insert(QStringLiteral("kind"), kKind);
    file.insert(QStringLiteral("version"), kVersion);
    // Kept in UTC so that the moment survives a change of the machine's time zone: 10:00:00.250 at
    // UTC+8 is written as 02:00:00.250Z.
    file.insert(QStringLiteral("collectedAt"),
        contents.collectedAt.isValid() ? contents.collectedAt.toUTC().toString(Qt::ISODateWithMs) : QString());
    file.insert(QStringLiteral("rows"), rows);
    return QJsonDocument(file).toJson(QJsonDocument::Compact);
}

std::optional<Contents> decode(const QByteArray& bytes)
{
    if (bytes.size() > kMaxBytes)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject file = document.object();
    // A missing version is undefined and so unequal to 1, as is the string "1".
    if (file.value(QStringLiteral("kind")).toString() != kKind
        || file.value(QStringLiteral("version")) != QJsonValue(kVersion))
        return std::nullopt;
    const QJsonValue rows = file.value(QStringLiteral("rows"));
    const QJsonValue collectedAt = file.value(QStringLiteral("collectedAt"));
    // Unlike the fields of a row, both keys must be present; an unknown time is an empty string,
    // not a missing key.
    if (!rows.isArray() || !collectedAt.isString())
        return std::nullopt;
    Contents contents;
    if (!collectedAt.toString().isEmpty()) {
        contents.collectedAt = QDateTime::fromString(collectedAt.toString(), Qt::ISODateWithMs);
        if (!contents.collectedAt.isValid())
            return std::nullopt;
    }
    const QJsonArray array = rows.toArray();
    contents.rows.reserve(array.size());
    for (const QJsonValue& value : array) {
        std::optional<ProductRow> row = readRow(value);
        // One bad row refuses them all: load() then sets the file aside, where a partly restored
        // table would be written over it at the next change.
        if (!row)
            return std::nullopt;
        contents.rows.append(*row);
    }
    return contents;
}

} // namespace EnumRowsFile
