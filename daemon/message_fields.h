// A bus message's fields as frame values, and back.
#pragma once

#include <vector>

#include "daemon/frame.h"
#include "host_standin/message.h"

namespace busd {

// Every value the message holds, field by field.
std::vector<FieldValue> FieldsOf(standin::StandinMessage& msg);
// A new message (one reference) holding the values; null when memory is short.
standin::StandinMessage* MessageOf(const std::vector<FieldValue>& fields);

}  // namespace busd
