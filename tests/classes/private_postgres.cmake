# A private PostgreSQL server for tests and benchmarks (private_postgres.py,
# started and stopped from C++): included by tests/classes and bench/classes,
# defined once.
if(NOT TARGET classes_private_postgres)
    add_library(classes_private_postgres STATIC ${CMAKE_CURRENT_LIST_DIR}/private_postgres.h
                                                ${CMAKE_CURRENT_LIST_DIR}/private_postgres.cpp)
    target_include_directories(classes_private_postgres PUBLIC ${CMAKE_CURRENT_LIST_DIR})
    target_compile_features(classes_private_postgres PUBLIC cxx_std_20)
    target_compile_definitions(classes_private_postgres PRIVATE PRIVATE_POSTGRES_PYTHON="/usr/bin/python3"
                               PRIVATE_POSTGRES_SCRIPT="${CMAKE_CURRENT_LIST_DIR}/private_postgres.py")
endif()
