#include "tools/host/frontend/Languages.h"

#include "tools/host/sqlfile/SqlFileFrontEnd.h"

// The build defines VIRODU_FRONTEND_<LANGUAGE> for each front end whose
// library it has (tools/host/CMakeLists.txt).

#ifdef VIRODU_FRONTEND_JAVA
#include "tools/host/java/JavaFrontEnd.h"
#endif
#ifdef VIRODU_FRONTEND_PYTHON
#include "tools/host/python/PythonFrontEnd.h"
#endif
#ifdef VIRODU_FRONTEND_GO
#include "tools/host/go/GoFrontEnd.h"
#endif

namespace host::frontend {

std::vector<std::unique_ptr<FrontEnd>> makeFrontEnds() {
    std::vector<std::unique_ptr<FrontEnd>> frontEnds;
#ifdef VIRODU_FRONTEND_JAVA
    frontEnds.push_back(host::java::makeJavaFrontEnd());
#endif
#ifdef VIRODU_FRONTEND_PYTHON
    frontEnds.push_back(host::python::makePythonFrontEnd());
#endif
#ifdef VIRODU_FRONTEND_GO
    frontEnds.push_back(host::go::makeGoFrontEnd());
#endif
    frontEnds.push_back(host::sqlfile::makeSqlFileFrontEnd());
    return frontEnds;
}

}  // namespace host::frontend
