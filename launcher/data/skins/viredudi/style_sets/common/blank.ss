# Draws nothing: the scroll bar of grids that never scroll.
name
	BLANK
image_filename
	
image_path
	$HERE
