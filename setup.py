"""Builds the package zabs: its Python files from python/zabs and the
extension module zabs._zabs, which CMake (python/CMakeLists.txt) builds for
the interpreter that runs the build and this script copies where
setuptools packs it. Nothing is downloaded: pybind11 and numpy come from
the system."""
import os
import pathlib
import re
import shutil
import subprocess
import sys
import sysconfig

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

SOURCE = pathlib.Path(__file__).resolve().parent


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        target = pathlib.Path(self.get_ext_fullpath(ext.name)).resolve()
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", "6")
        subprocess.run(["cmake", "-S", str(SOURCE), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                        "-DZABS_BUILD_PYTHON=ON", "-DZABS_BUILD_TESTS=OFF",
                        f"-DPython_EXECUTABLE={sys.executable}"], check=True)
        subprocess.run(["cmake", "--build", str(build), "--target", "zabs_python", "-j", jobs], check=True)
        built = build / "python" / "zabs" / ("_zabs" + sysconfig.get_config_var("EXT_SUFFIX"))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


def project_version():
    """The version that project() in CMakeLists.txt sets, its one home."""
    text = (SOURCE / "CMakeLists.txt").read_text()
    return re.search(r"project\(zabs VERSION ([0-9.]+)", text).group(1)


# The build folder of setuptools, beside (not inside) the CMake build/ of the
# program.
setup(version=project_version(), ext_modules=[CMakeExtension("zabs._zabs")], cmdclass={"build_ext": CMakeBuild},
      zip_safe=False, packages=["zabs"], package_dir={"": "python"},
      package_data={"zabs": ["__init__.pyi", "dask.pyi", "py.typed"]}, include_package_data=False,
      options={"build": {"build_base": "build-pip"}})
