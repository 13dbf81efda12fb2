#include "tools/host/frontend/Languages.h"

#include "tools/host/go/GoFrontEnd.h"
#include "tools/host/java/JavaFrontEnd.h"
#include "tools/host/mybatis/MyBatisFrontEnds.h"
#include "tools/host/python/PythonFrontEnd.h"
#include "tools/host/sqlfile/SqlFileFrontEnd.h"

namespace host::frontend {

std::vector<std::unique_ptr<FrontEnd>> makeFrontEnds() {
    std::vector<std::unique_ptr<FrontEnd>> frontEnds;
    // The Java front end before the annotations' one: a tie of lines keeps this order.
    frontEnds.push_back(host::java::makeJavaFrontEnd());
    frontEnds.push_back(host::mybatis::makeJavaAnnotationFrontEnd());
    frontEnds.push_back(host::mybatis::makeMapperFrontEnd());
    frontEnds.push_back(host::python::makePythonFrontEnd());
    frontEnds.push_back(host::go::makeGoFrontEnd());
    frontEnds.push_back(host::sqlfile::makeSqlFileFrontEnd());
    return frontEnds;
}

}  // namespace host::frontend
