#pragma once
// The settings a database gives its nets right after it opened them, in one
// place for the program, its tests and its benchmarks.

namespace kernel {

class Brain;

// Net 7 keeps pictures, net 8 large data; every other net atomizes words to
// strings, case-folded except the record net (0); the field nets 1 to 6 and 9
// are indexed with the whole-field mark (net 6 not searched by words).
// Nets the brain does not have are passed over.
void configureDatabaseNets(Brain& brain);

} // namespace kernel
