// ReadScope: how the readers of a project's sections read it, for a run or
// for the project's outline (explore).
#pragma once

// As a run reads it, or for its outline (explore): every line of the project
// as a run reads it but the samples' data, which are passed over block by
// block as the run finds their ends, no external file opened and no progress
// line logged.
enum class ReadScope { RUN, OUTLINE };
