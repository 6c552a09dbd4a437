#include "pixmap/AggPixmap.h"
