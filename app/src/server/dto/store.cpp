#include "server/dto/store.h"

#include "server/json/record_reader.h"

Store Store::fromJson(const Resource &resource, const Included &)
{
    RecordReader in(resource, "store");
    in.requireAttributes();
    Store s;
    s.id = in.id();
    s.name = in.text("name");
    s.collectionTimeEta = in.optionalInt("collection_time_eta");
    s.collectionTempDisabled = in.optionalBool("collection_temp_disabled");
    s.deliveryTimeEta = in.optionalInt("delivery_time_eta");
    s.deliveryTempDisabled = in.optionalBool("delivery_temp_disabled");
    return s;
}
