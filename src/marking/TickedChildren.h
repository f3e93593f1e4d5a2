#pragma once
#include "assignments/StuAsmMode.h"

// The ticks of the marking choosers: a child's `Selected` is its tick, and
// the chosen list holds the ticked children.
namespace TickedChildren {

// A tap on a child: flips its tick; a ticked child joins the end of
// `chosen` (once), an unticked one leaves it. A null child is left alone.
void toggle(const QSharedPointer<StuAsmMode> &child, StuAsmModeList &chosen);

// The invert button: with `all` every child is ticked, otherwise every tick
// flips; `chosen` becomes the ticked children in list order. Null entries
// are passed over.
void invert(const StuAsmModeList &children, bool all, StuAsmModeList &chosen);

} // namespace TickedChildren
