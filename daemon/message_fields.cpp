/*
 * Flattens a message into a list of tag, position and typed value, and builds a message from such
 * a list. The variant's type carries the kind of value across and selects the setter on the way
 * back.
 */
#include "daemon/message_fields.h"

namespace busd {

std::vector<FieldValue> FieldsOf(standin::StandinMessage& msg) {
  // One tag can give several entries: strings at positions 0 and 1 and an integer at 0 make three,
  // strings first.
  std::vector<FieldValue> out;
  for (int32_t tag : msg.Tags()) {
    const standin::StandinField* f = msg.Field(tag);
    // Built in place: a moved temporary of the variant trips GCC's
    // uninitialised-use analysis in sanitizer builds.
    auto add = [&](int32_t pos) -> FieldValue& {
      FieldValue& v = out.emplace_back();
      v.tag = tag;
      v.pos = pos;
      return v;
    };
    for (const auto& [pos, text] : f->Strings()) add(pos).value.emplace<std::string>(text);
    for (const auto& [pos, value] : f->Ints()) add(pos).value.emplace<int32_t>(value);
    // Raw data has no position, so 0 is a filler that MessageOf does not read.
    if (f->HasRaw()) add(0).value.emplace<std::vector<uint8_t>>(f->Raw());
  }
  return out;
}

standin::StandinMessage* MessageOf(const std::vector<FieldValue>& fields) {
  standin::StandinMessage* msg = standin::StandinMessage::Create();
  if (!msg) return nullptr;
  for (const FieldValue& f : fields) {
    IEsbField* field = msg->GetItem(f.tag);
    if (const auto* s = std::get_if<std::string>(&f.value)) field->SetString(s->c_str(), f.pos);
    else if (const auto* i = std::get_if<int32_t>(&f.value)) field->SetInt(*i, f.pos);
    else {
      const auto& raw = std::get<std::vector<uint8_t>>(f.value);
      field->SetRaw(raw.data(), static_cast<int32_t>(raw.size()));
    }
  }
  return msg;
}

}  // namespace busd
