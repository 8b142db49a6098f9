// Sets launching's implementations into the seams that lower folders left for it: the record
// of sessions that bottles ask and the instance lock the readiness check asks. Called where
// the app is put together.
#pragma once

namespace ombrel::LaunchServices {

void install();

}  // namespace ombrel::LaunchServices
