#pragma once

namespace kuvra {

class SyncManifest;

// How each replicated table of the till merges, in which scope level its rows travel, and which
// device roles may write it (and which of those only their own rows). Made once, on first use,
// and shared by the till's store and replica. pos_pin_lockouts is in no manifest: its rows never
// leave the till.
const SyncManifest &tillManifest();

} // namespace kuvra
