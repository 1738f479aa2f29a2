#pragma once
// The RTF parser: one pass over the bytes fills a model.
#include <QByteArray>

#include "core/richtext/rtfmodel.h"

namespace rtf {

// Reads data into m, decoding pictures only when asked. False when the data ends inside a group;
// m then holds what could be read.
bool Parse(const QByteArray& data, bool pictures, Model& m);

}  // namespace rtf
