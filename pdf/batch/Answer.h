#pragma once

namespace heslovna::batch {

// The answer to a question about one file of a batch.
enum class Answer { Yes, No, Cancel };

} // namespace heslovna::batch
