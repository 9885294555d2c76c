// Gives the build's meta-object compiler the header of UiCalls to read.
#include "app/qt/ui_calls.h"
