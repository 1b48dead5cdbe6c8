#include "platform/type_name.h"

#include <cstdlib>
#include <memory>

#if defined(__GNUG__)
#include <cxxabi.h>
#endif

namespace norvellix {

QString readable_type_name(const std::type_info &type)
{
#if defined(__GNUG__)
    int status = 0;
    const std::unique_ptr<char, void (*)(void *)> name(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    if (status == 0 && name)
        return QString::fromUtf8(name.get());
#endif
    return QString::fromUtf8(type.name());
}

} // namespace norvellix
