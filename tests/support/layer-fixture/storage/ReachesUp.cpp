// A storage file that reaches up into the player: the layer check must refuse it.
#include "gui/player/PlayerCore.h"
