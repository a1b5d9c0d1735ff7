@echo off
REM tidewell-night.cmd: one night's run of tidewell.exe, the program beside
REM this file, as the Task Scheduler starts it:
REM
REM   tidewell-night.cmd FOLDER ERRORS [SWITCHES] DAYS
REM
REM runs tidewell.exe /C FOLDER [SWITCHES] DAYS, up to seven words after
REM ERRORS, with its screen text to nul, so that a run that stops never
REM waits for a key, and its standard error into ERRORS.tmp beside the
REM errors file, which two tasks with errors files of their own never
REM share. A night on which tidewell wrote to standard error, or ended with
REM a status other than 0, adds to the errors file a line that says when
REM and where,
REM
REM   === date time FOLDER (exit N) ===
REM
REM then tidewell's own lines; a quiet night adds nothing. An errors file
REM that has reached 1 MB (1,048,576 bytes) is first renamed NAME.old.EXT
REM (tidewell-errors.old.txt), in place of the one before, so that the two
REM never hold much more than 2 MB. The exit status is tidewell's, which the
REM task's Last Run Result shows.
setlocal EnableExtensions DisableDelayedExpansion
if "%~1"=="" goto usage
if "%~2"=="" goto usage
if "%~3"=="" goto usage
set "folder=%~1"
set "errors=%~2"
set "old=%~dpn2.old%~x2"
set "report=%~2.tmp"

REM A trailing backslash (D:\) would stand before the closing quote on
REM tidewell's command line and escape it; doubled, it is one backslash.
set "given=%folder%"
if "%given:~-1%"=="\" set "given=%given%\"

REM The words after the first two, each as it was given and read once, so
REM that a percent sign in one stays as it is.
"%~dp0tidewell.exe" /C "%given%" %3 %4 %5 %6 %7 %8 %9 >nul 2>"%report%"
set status=%ERRORLEVEL%

set size=0
for %%F in ("%report%") do set size=%%~zF
if "%status%"=="0" if "%size%"=="0" goto done

set kept=0
if exist "%errors%" for %%F in ("%errors%") do set kept=%%~zF
if %kept% GEQ 1048576 move /y "%errors%" "%old%" >nul

REM The folder as given, through delayed expansion, which leaves a & or )
REM in its name as it is.
setlocal EnableDelayedExpansion
>>"!errors!" echo === !DATE! !TIME! !folder! (exit !status!) ===
endlocal
type "%report%" >>"%errors%"

:done
if exist "%report%" del "%report%"
exit /b %status%

:usage
>&2 echo usage: tidewell-night.cmd FOLDER ERRORS [SWITCHES] DAYS
exit /b 2
