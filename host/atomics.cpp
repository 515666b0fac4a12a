// The atomic counters are header-only; this file keeps the service's pair.
#include "host/atomics.h"
