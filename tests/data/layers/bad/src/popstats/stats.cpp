#include <QWidget>
#include "popstats/stats.h"
