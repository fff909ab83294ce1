#include "platform/gui/qt/backend_testing.h"

#include "platform/gui/qt/qt_private.h"

const void* QtBackendTesting::HeldBoxReserve() { return QtBackend::BoxReserve; }

std::size_t QtBackendTesting::BoxReserveSize() { return QtBackend::BoxReserveBytes; }
