"""Builds the extension module zabs with CMake (python/CMakeLists.txt) for
the interpreter that runs the build, and places it where setuptools packs
it. Nothing is downloaded: pybind11 and numpy come from the system."""
import os
import pathlib
import re
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        source = pathlib.Path(__file__).resolve().parent
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        target = pathlib.Path(self.get_ext_fullpath(ext.name)).resolve()
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", "6")
        subprocess.run(["cmake", "-S", str(source), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                        "-DZABS_BUILD_PYTHON=ON", "-DZABS_BUILD_TESTS=OFF",
                        f"-DPython_EXECUTABLE={sys.executable}",
                        f"-DCMAKE_LIBRARY_OUTPUT_DIRECTORY={target.parent}"], check=True)
        subprocess.run(["cmake", "--build", str(build), "--target", "zabs_python", "-j", jobs], check=True)


def project_version():
    """The version that project() in CMakeLists.txt sets, its one home."""
    text = (pathlib.Path(__file__).resolve().parent / "CMakeLists.txt").read_text()
    return re.search(r"project\(zabs VERSION ([0-9.]+)", text).group(1)


# The build folder of setuptools, beside (not inside) the CMake build/ of the
# program.
setup(version=project_version(), ext_modules=[CMakeExtension("zabs")], cmdclass={"build_ext": CMakeBuild}, zip_safe=False, packages=[],
      options={"build": {"build_base": "build-pip"}})
