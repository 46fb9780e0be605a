#pragma once

// The end of a run's program: once every output is out and the store closed,
// the process ends at once, without taking down the model, the interpreter
// and the service.

namespace qdcli {

// Whether the program ends without its teardown: not in a build with a
// sanitizer, whose leak check and race detection need the teardown to run.
bool skipsTeardown();

// Flushes the standard streams and, where skipsTeardown(), ends the program
// with `status`; otherwise returns `status` for main to return.
int endRun(int status);

} // namespace qdcli
