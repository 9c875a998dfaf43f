/*
 * Reads and writes an image's address and its sized variants from one table, which pairs a JSON
 * key with the member that holds it. Reading and writing both walk that table, so the two
 * directions can't drift apart, and the order of its rows is the order of the written keys.
 */
#include "server/dto/image_data.h"

#include "server/json/json_write.h"
#include "server/json/record_reader.h"

namespace {

// Keys and members in reading (and writing) order.
struct SizeKey
{
    FieldKey key;
    std::optional<ImageDataItem> ImageData::*member;
};

// A new size needs a member in ImageData and a row here; without the row it is neither read nor
// written.
constexpr SizeKey sizeKeys[] = {
    { "thumb", &ImageData::thumb },
    { "medium_plus", &ImageData::mediumPlus },
    { "large", &ImageData::large },
    { "large_plus", &ImageData::largePlus },
    { "mobile_app_100", &ImageData::mobileApp100 },
    { "full_hd", &ImageData::fullHd },
    { "online", &ImageData::online },
    { "online_sm", &ImageData::onlineSm },
    { "online_mobile", &ImageData::onlineMobile },
};

} // namespace

ImageDataItem ImageDataItem::fromJson(JsonValue json)
{
    const RecordReader in = RecordReader::forMap(json, "image size");
    ImageDataItem item;
    item.url = in.optionalText("url");
    return item;
}

nlohmann::ordered_json ImageDataItem::toJson() const
{
    Json out = Json::object();
    out["url"] = jsonText(url);
    return out;
}

ImageData ImageData::fromJson(JsonValue json)
{
    const RecordReader in = RecordReader::forMap(json, "image");
    ImageData image;
    image.url = in.optionalText("url");
    for (const SizeKey &size : sizeKeys) {
        // The dot binds tighter than the pointer-to-member operator, so this picks the row's
        // member first and then applies it to the image.
        image.*size.member = in.optionalObject<ImageDataItem>(size.key);
    }
    return image;
}

nlohmann::ordered_json ImageData::toJson() const
{
    Json out = Json::object();
    out["url"] = jsonText(url);
    for (const SizeKey &size : sizeKeys) {
        const std::optional<ImageDataItem> &item = this->*size.member;
        // A missing size is written as an explicit null, which keeps the key in place.
        out[std::string(size.key.text())] = item ? item->toJson() : Json(nullptr);
    }
    return out;
}
