#pragma once
// Conversions between the core's UTF-8 texts and Qt's strings.

#include <QString>
#include <string>
#include <string_view>

#include "lang/message_table.h"

namespace cfq {

inline QString To_Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
inline std::string To_Std(const QString& s) { return s.toStdString(); }
// Entry `index` of the message table as a Qt string.
inline QString QMsg(int index) { return To_Q(Msg(index)); }

}  // namespace cfq
