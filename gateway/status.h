// What a kernel reports in place of throwing: ok, or why it stopped. Kernels
// never throw (an allocation failure is caught where it happens and becomes
// no_memory) and never call the host; each plug-in family turns a status
// into its message in one place, its frame.
#pragma once

namespace gw {

enum class Status : unsigned char {
    ok,
    no_memory,      // working storage could not be had
    bad_index,      // an index value names no element
    bad_count,      // a count whose whole part is no 32-bit integer
    bad_feature,    // layer split: a feature number naming no offset
    bad_point,      // layer split: a point number naming no point
    bad_node,       // layer split: a node number naming no node
    empty_child,    // tree builder: a split left one side empty (only through rounding)
    bad_kids,       // tree record: children that form no tree below the root
    bad_positions,  // tree record: a position naming no training point
    bad_runs,       // tree record: children's runs that do not split their parent's run
    interrupted,    // the user interrupted the call (interrupt.h); the results are incomplete
};

}  // namespace gw
