// The stand-in's meta-object lives here, in the harness library, once.
#include "mainwindowstandin.h"
