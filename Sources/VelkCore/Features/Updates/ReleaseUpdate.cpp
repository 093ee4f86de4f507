/*
 * Gives each reason a check for updates failed its sentence for the user.
 */
#include "VelkCore/Features/Updates/ReleaseUpdate.hpp"

#include "VelkCore/Model/Product/ProductIdentity.hpp"

namespace velk {

ReleaseCheckError::ReleaseCheckError(Case c)
    : Error([c] {
          // The sentence is chosen from the parameter, since the Error base is built before case_
          // holds a value. A value outside the enum gives an empty text.
          switch (c) {
              case Case::requestFailed: return std::string("The update server could not be reached. Try again later.");
              case Case::invalidRelease:
                  return std::string("The list of updates could not be verified, so no update was offered.");
              case Case::noPublicRelease:
                  return "No public " + std::string(ProductIdentity::name) + " release is available yet.";
          }
          return std::string();
      }()),
      case_(c) {}

}  // namespace velk
