// Lines the profile index leaves out though they look like headers: a "[" without its "]", and
// text after a section's "]", each where the index's one pass met it.
#include <string>

#include "check/checker.h"
#include "log/language.h"

void skippedLineFindings(Checker& checker) {
    const ProfileIndex& index = checker.index;
    for (const ProfileSkipped& skipped : index.skipped) {
        if (skipped.kind == ProfileSkippedKind::unclosed) {
            checker.add(FindingCode::sectionUnclosed, skipped.at,
                        {skipped.section == 0
                             ? std::string(tr("no section (they come before the first one)"))
                             : "[" + messageUtf8(checker.sectionName(skipped.section)) + "]"});
        } else {
            checker.add(FindingCode::textAfterSection, skipped.at,
                        {messageUtf8(checker.sectionName(skipped.section))});
        }
    }
}
