/*
 * Two service specifications match when both the service and machine names are equal, ignoring
 * case.
 */
#include "windows/ServiceSpecification.h"

#include <cwchar>

namespace Windows {

bool ServiceSpecification::denotesSameService(const ServiceSpecification& other) const
{
    return _wcsicmp(name.c_str(), other.name.c_str()) == 0 && _wcsicmp(machine.c_str(), other.machine.c_str()) == 0;
}

} // namespace Windows
