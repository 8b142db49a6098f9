/*
 * Takes the title and message of restoredFromBackup, whatever the issue's own code, leaving id,
 * scope and recovery untouched.
 */
#include "model/ports/issue_catalog.h"

#include <utility>

#include "model/issue_texts.h"

namespace ombrel {

void IssueCatalogStandIn::describeDataFiles(Issue& issue, const IssueContext& context) {
  IssueCopy copy = IssueTexts::copy(IssueCode::restoredFromBackup, context);
  issue.title = std::move(copy.title);
  issue.message = std::move(copy.message);
}

}  // namespace ombrel
