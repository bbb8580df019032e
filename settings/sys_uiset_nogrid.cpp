// Stand-in for the grid side of the interface dialog while the grid control is not part of
// the build: no grid look is read or applied. sys_uiset_grid.cpp replaces this file.

#include "sys_uiset.h"

void Tfrm_sys_uiset::LoadFromGrid(DbGrid *)
{
}

void Tfrm_sys_uiset::ApplyToGrid(DbGrid *) const
{
}
