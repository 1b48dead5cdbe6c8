#pragma once

#include <QString>

#include <typeinfo>

namespace norvellix {

// The readable name of a type ("norvellix::DatabaseError"), for error reports.
QString readable_type_name(const std::type_info &type);

} // namespace norvellix
