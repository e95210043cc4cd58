#pragma once
// The shell's hooks the older format fills: the conversion behind the
// start-up offer.

struct ShellHooks;

void installLegacyHooks(ShellHooks& hooks);
