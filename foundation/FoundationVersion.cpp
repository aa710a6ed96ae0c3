#include "FoundationVersion.h"
