#pragma once
// The utility unit: free helpers shared by every part of the system.
#include "database/UFunzioniUtili_Numeri.h"
#include "database/UFunzioniUtili_Query.h"
